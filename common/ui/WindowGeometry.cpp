/*
 * Saves and restores a window's geometry and the states of its named splitters as Base64 text in
 * the "Window" section of the settings file, gives a first window a size that fits its screen, and
 * wraps pages in scroll areas. Restore and save share one key scheme, "Geometry" for the window
 * and "Splitter_<objectName>" for each splitter; splitters with no object name are skipped both
 * ways, since they would all share the key "Splitter_".
 */
#include "WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QWidget>

#include "common/core/IniFile.h"

namespace common::ui {

namespace {

// Room for a window manager's title bar and borders around the client area.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

std::string SplitterKey(const QSplitter* s) { return "Splitter_" + s->objectName().toStdString(); }

QByteArray Decode(const std::string& text) { return QByteArray::fromBase64(QByteArray::fromStdString(text)); }
std::string Encode(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

}  // namespace

bool RestoreWindowGeometry(QWidget* window, const common::IniFile& ini) {
    const auto geometry = ini.Value(kWindowSection, "Geometry");
    // A missing key or a geometry Qt rejects returns before any splitter is touched, so splitter
    // states come back only together with a valid window geometry.
    if (!geometry || !window->restoreGeometry(Decode(*geometry))) return false;
    for (QSplitter* s : window->findChildren<QSplitter*>()) {
        if (s->objectName().isEmpty()) continue;
        // A named splitter with no saved key keeps its current layout.
        if (const auto state = ini.Value(kWindowSection, SplitterKey(s))) s->restoreState(Decode(*state));
    }
    return true;
}

void SaveWindowGeometry(const QWidget* window, common::IniFile& ini) {
    ini.WriteString(kWindowSection, "Geometry", Encode(window->saveGeometry()));
    for (const QSplitter* s : window->findChildren<QSplitter*>())
        if (!s->objectName().isEmpty()) ini.WriteString(kWindowSection, SplitterKey(s), Encode(s->saveState()));
}

void ResizeToFitScreen(QWidget* window, QSize preferred) {
    // Before the window is shown its screen may be unknown; with no screen at all, preferred is
    // used unbounded.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Each side is capped on its own: an available 1366x728 gives at most 1350x680, so a
        // preferred 1280x690 becomes 1280x680.
        preferred = preferred.boundedTo(QSize(room.width() - kFrameWidth, room.height() - kFrameHeight));
    }
    window->resize(preferred);
}

QScrollArea* ScrollingPage(QWidget* page) {
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control; the area itself is no stop (it
    // scrolls to the control that has the focus).
    area->setFocusPolicy(Qt::NoFocus);
    // The page is stretched to the area's size and scrolls only when its minimum size is larger
    // than the area.
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

}  // namespace common::ui
