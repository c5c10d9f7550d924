#pragma once
// Windows that fit a small laptop and remember themselves: the size,
// position and state of a main window and the positions of its splitters,
// kept in a section of the program's settings file of their own ("Window");
// a first size that fits the screen; pages that scroll instead of growing
// the window.

#include <QSize>

namespace common {
class IniFile;
}

class QScrollArea;
class QWidget;

namespace common::ui {

inline constexpr char kWindowSection[] = "Window";

// Size and position as saved (put back onto the screen when the screen has
// changed since), and the state of every splitter below window that has an
// object name. false, with nothing changed, when the section holds nothing.
bool RestoreWindowGeometry(QWidget* window, const common::IniFile& ini);
// The same into the section (other sections and keys stay as they are).
void SaveWindowGeometry(const QWidget* window, common::IniFile& ini);

// Resizes a window that is not shown yet to preferred, or to what fits the
// available part of its screen (without taskbars) with room for the frame.
void ResizeToFitScreen(QWidget* window, QSize preferred);

// page inside a scroll area that gives it all the room there is and scrolls
// when there is less than it needs (page is reparented; the area is named
// after it, "<page>Scroll").
QScrollArea* ScrollingPage(QWidget* page);

}  // namespace common::ui
