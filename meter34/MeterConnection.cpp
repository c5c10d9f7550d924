/*
 * Builds and tears down the layered connection to a meter: a transport link (TCP client or serial
 * line), an exchange chosen by connection type (PLC, routed RF or direct) over that link, and a
 * TMeter over the exchange. Open can step into a controller's transparent mode between building
 * the exchange and the meter. Close undoes the layers in reverse order, speaking to the meter and
 * controller only while the link is still connected. PrepareAddressing follows a successful Open
 * to set the meter number and the PLC destination or RF route, and ListPlcMeters walks the nodes a
 * PLC base station reports.
 */
#include "MeterConnection.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "common/core/ExchangeLog.h"
#include "common/core/Timings.h"
#include "link/RS232Communication.h"
#include "link/TCPClientCommunication.h"

namespace meter34 {

const char* ConnectionTypeCaption(int type) {
    static constexpr const char* kCaptions[kConnectionTypeCount] = {
        "RS485/ОПТО/RF", "GSM-CSD", "PLC", "RF-Маршрутизация", "TCP-клиент", "TCP->PLC", "TCP->RF-Маршрутизация"};
    // Type indexes the caption array; any type outside 0 to kConnectionTypeCount - 1 gets "".
    return type >= 0 && type < kConnectionTypeCount ? kCaptions[type] : "";
}

bool ParseInteger(const std::string& text, long long& out) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    // Empty or all-space text is no number.
    if (b == e) return false;
    bool negative = false;
    if (text[b] == '-' || text[b] == '+') {
        negative = text[b] == '-';
        ++b;
    }
    // A sign alone, such as "-", is refused.
    if (b == e) return false;
    long long v = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        // The check runs before each step, so v * 10 + 9 never overflows; a value above (LLONG_MAX
        // - 9) / 10 followed by another digit is refused even where the result would fit.
        if (v > (LLONG_MAX - 9) / 10) return false;
        v = v * 10 + (text[i] - '0');
    }
    // Example: " -42 " trims to "-42" and gives -42; "4 2" fails on the inner blank.
    out = negative ? -v : v;
    return true;
}

bool EnterControllerMode(links::TCommunication& link, const std::string& password) {
    const std::string line = "SETTRANSPARENTMODE;" + password + "\r\n";
    // The line carries the password and is traced as sent.
    link.Write(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<int>(line.size()));
    common::TraceText(common::TraceDirection::LineSent, line.data(), line.size(), "вход в прозрачный режим контроллера");
    char answer[links::kLineBufferSize];
    int len = 0;
    // One answer line is awaited within controllerLineMs; a timeout counts as failure.
    if (!links::ReceiveLine(link, answer, len, common::timings().controllerLineMs)) return false;
    return std::strstr(answer, "DONE") != nullptr;
}

bool ExitControllerMode(links::TCommunication& link) {
    // The pause comes before the logout line is sent.
    common::SleepMs(common::timings().controllerLogoutPauseMs);
    static constexpr char kLogout[] = "*****\r\n";
    // 7 is the length of "*****\r\n" without its terminator.
    link.Write(reinterpret_cast<const std::uint8_t*>(kLogout), 7);
    common::TraceText(common::TraceDirection::LineSent, kLogout, 7, "выход из прозрачного режима контроллера");
    char answer[links::kLineBufferSize];
    // "ERROR" lines are skipped; a bounded number, so a chattering peer cannot hold us forever.
    for (int lines = 0; lines < 16; ++lines) {
        int len = 0;
        if (!links::ReceiveLine(link, answer, len, common::timings().controllerLineMs)) return false;
        if (std::strstr(answer, "DONE") != nullptr) return true;
        // A line with neither "DONE" nor "ERROR" ends the logout as failed; after 16 "ERROR" lines
        // it fails too.
        if (std::strstr(answer, "ERROR") == nullptr) return false;
    }
    return false;
}

bool TMeterConnection::Open(const ConnectionSettings& s) {
    // Any previous connection is released first, so Open can be called again on the same object.
    Close();
    settings_ = s;
    ErrorText.clear();
    ControllerFailed = false;
    const int type = s.ConnectionType;
    // An unknown type fails before any link is made.
    if (type < 0 || type >= kConnectionTypeCount) {
        ErrorText = "Неизвестный тип подключения " + std::to_string(type);
        return false;
    }
    if (IsTcpType(type)) {
        auto tcp = std::make_unique<links::TTCPClient_Communication>();
        tcp->Port = s.PortSetting;
        tcp->Host = s.PhoneOrHost;
        Link = std::move(tcp);
    } else {
        long long baud = 0;
        // A hand-edited settings file may hold anything here: refuse before the port is touched.
        if (!ParseInteger(s.BaudRateText, baud) || baud <= 0 || baud > INT_MAX) {
            ErrorText = s.BaudRateText.empty() ? "Не указана скорость обмена"
                                               : "Скорость обмена «" + s.BaudRateText + "» не является числом";
            return false;
        }
        auto serial = std::make_unique<links::TRS232_Communication>();
        serial->PortNumber = s.PortSetting;
        serial->DevicePath = s.DevicePath;
        serial->BaudRate = static_cast<int>(baud);
        // Only the plain serial type dials nothing; the other serial types pass PhoneOrHost as the
        // number to call.
        serial->PhoneNumber = type == kSerial ? std::string() : s.PhoneOrHost;
        Link = std::move(serial);
    }
    // A failed Open keeps going: exchange and meter are still built and then torn down below, so
    // ErrorText holds the link's reason.
    const bool ok = Link->Open();
    if (!ok) ErrorText = Link->LastError();

    // The exchange is built over Link.get() by the type; PrepareAddressing later casts Exchange
    // back by the same type tests.
    if (IsPlcType(type)) Exchange = std::make_unique<TPLC_MeterExchange>(Link.get());
    else if (IsRouteType(type)) Exchange = std::make_unique<TRF_Route_MeterExchange>(Link.get());
    else Exchange = std::make_unique<TDirect_MeterExchange>(Link.get());

    if (ControllerPossible(type) && s.UseController) {
        // Logging out first clears a transparent mode left from an earlier session; its result is
        // not looked at.
        ExitControllerMode(*Link);
        ControllerFailed = !EnterControllerMode(*Link, s.ControllerPassword);
        if (ControllerFailed && OnControllerFailed) OnControllerFailed();
        // The pause after login is taken whether entry succeeded or not.
        common::SleepMs(common::timings().controllerAfterLoginMs);
    }

    Meter = std::make_unique<TMeter>(Exchange.get());
    // Retry count, timeout and pause go onto the link only after the controller exchange, which
    // waits by its own controllerLineMs.
    Link->TryCount = static_cast<std::uint32_t>(s.TryCount);
    Link->Timeout = s.Timeout;
    Link->RetryPause = static_cast<std::uint32_t>(s.RetryPause);
    if (!ok) {
        // The reason is saved and put back around Close, so the caller sees the link's own error.
        const std::string reason = ErrorText;
        Close();
        ErrorText = reason;
    }
    return ok;
}

bool TMeterConnection::Close() {
    // Open builds Meter last, after Link and Exchange, so a Meter never exists without them.
    if (!Meter) {
        // A half-built connection (link without meter) is still released.
        Exchange.reset();
        if (Link) Link->Close();
        Link.reset();
        return true;
    }
    // Over a link that is lost nothing more is said: no closing packet, no
    // controller logout (its pauses would hold up a window for seconds).
    const bool alive = Link && Link->Connected;
    if (Meter->SessionOpen && alive) Meter->CloseSession();
    // SessionOpen is cleared even when the closing packet could not be sent.
    Meter->SessionOpen = false;
    if (alive && settings_.UseController && ControllerPossible(settings_.ConnectionType)) ExitControllerMode(*Link);
    // Meter goes first, then Exchange, then Link, the reverse of how Open built them.
    Meter.reset();
    Exchange.reset();
    Link->Close();
    Link.reset();
    return true;
}

bool TMeterConnection::PrepareAddressing(std::uint32_t meterNumber, std::uint16_t meterVersion,
                                         const std::string& addrParameters, std::string& statusText) {
    // Only an opened connection can be addressed.
    if (!Meter) return false;
    const int type = settings_.ConnectionType;
    // Types that address by meter number refuse number 0.
    if (NeedsMeterNumber(type) && meterNumber == 0) {
        statusText = "Не указан номер счетчика";
        return false;
    }
    Meter->MeterNumber = meterNumber;
    Meter->MeterVersion = meterVersion;
    if (IsPlcType(type)) {
        long long id = 0;
        if (!ParseInteger(addrParameters, id)) {
            statusText = "Укажите ID модема, к которому подключен прибор учета";
            return false;
        }
        // Only the low 16 bits of the ID are used: 70000 becomes 4464, and -1 becomes 65535.
        static_cast<TPLC_MeterExchange*>(Exchange.get())->Destination = static_cast<std::uint16_t>(id & 0xFFFF);
    }
    if (IsRouteType(type)) {
        std::string route = addrParameters;
        const bool blank = route.find_first_not_of(" \t") == std::string::npos;
        // The meter itself is the last hop: blank parameters with meter 5 give "5", and "101;102"
        // gives "101;102;5".
        route = blank ? std::to_string(meterNumber) : route + ";" + std::to_string(meterNumber);
        if (!static_cast<TRF_Route_MeterExchange*>(Exchange.get())->SetRoute(route)) {
            statusText = "Укажите маршрут из адресов счетчиков-ретрансляторов через разделитель ;";
            return false;
        }
    }
    return true;
}

}  // namespace meter34

namespace meter34 {

bool TMeterConnection::ListPlcMeters(const std::function<void(const std::string&)>& addLogLine) {
    // Needs an opened PLC connection.
    if (!Meter || !IsPlcType(settings_.ConnectionType)) return false;
    auto* plc = static_cast<TPLC_MeterExchange*>(Exchange.get());
    // The session's meter is dropped while nodes are probed and made anew at the end.
    Meter.reset();
    addLogLine("Получаем список счетчиков, подключенных к базовой станции");
    const std::uint16_t n = plc->GetModemCount();
    addLogLine("Зарегистрировано модемов в БС: " + std::to_string(n));
    for (std::uint16_t i = 0; i < n; ++i) {
        PLCNodeRecord record{};
        // Nodes whose info cannot be read or whose byte 20 is zero are skipped.
        if (!plc->GetNodeInfo(i, record.data()) || record[20] == 0) continue;
        // The node ID is bytes 0 and 1, low byte first.
        const std::uint16_t id = static_cast<std::uint16_t>(record[0] | (record[1] << 8));
        // Destination is not put back afterwards, so it stays at the last probed node until
        // PrepareAddressing sets it again.
        plc->Destination = id;
        TMeter probe(plc);
        MeterState state{};
        // The result of GetState is not checked; the logged number is whatever the probe holds
        // afterwards.
        probe.GetState(state);
        addLogLine("ID/ZNum: " + std::to_string(id) + "/" + std::to_string(probe.MeterNumber));
    }
    Meter = std::make_unique<TMeter>(plc);
    addLogLine("Выполнено!");
    return true;
}

}  // namespace meter34
