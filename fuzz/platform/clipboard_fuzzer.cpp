// The clipboard is another program's to fill, and any program on the display may ask for ours.
// Pasting: whatever the owner answers (refusals, any type and format, incremental transfers of
// any chunks) must give a text or the empty text within the wait, never a crash or a read
// outside the property. Serving: whatever requests arrive (any requestor window, alive or not,
// any target and property, stray property notices, loss of ownership) must be answered or
// refused without a crash, and a plain request must get exactly the text offered.
//
// It needs an X server: without $DISPLAY every input is skipped (tools/fuzz.sh starts one).
//
// Input, byte 0 bit 0 clear (pasting): for each of the owner's two answers, a record of
//   u8 kind (0 refuse, 1 answer, 2 incremental, 3 answer in another property), u8 type, u8 format,
//   u16 length and that many bytes; an incremental answer then has u8 count and count chunks of
//   u16 length and bytes.
// Byte 0 bit 0 set (serving): u8 offer (0 text, 1 image, 2 nothing), u8 repeat, u8 count, count
//   requests of 4 bytes (kind, requestor, target, property), then the bytes offered; the offer is
//   repeated until it is at least repeat x 4 KiB long, so that large answers go in increments.
#include "framework/platform/x11/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    uint8_t u8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    std::string bytes(size_t n)
    {
        n = std::min(n, m_size - m_at);
        std::string out(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return out;
    }
    std::string rest() { return bytes(m_size - m_at); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Display2 {
    Display* ours = nullptr;
    Window ourWindow = 0;
    Display* peer = nullptr;
    Window peerWindow = 0;
    Atom clipboard = 0;
    Atom property = 0;
    Atom peerProperty = 0;
    Atom types[7] = {};
    Atom targets[7] = {};
};

Window makeWindow(Display* display)
{
    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(
        display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
}

const Display2* openDisplays()
{
    const char* name = std::getenv("DISPLAY");
    static Display2 d;
    d.ours = name && *name ? XOpenDisplay(nullptr) : nullptr;
    d.peer = d.ours ? XOpenDisplay(nullptr) : nullptr;
    if (!d.peer) {
        std::fprintf(stderr,
            "clipboard_fuzzer: no X display (DISPLAY=%s): every input is skipped; tools/fuzz.sh starts an X server for it\n",
            name ? name : "");
        return nullptr;
    }
    d.ourWindow = makeWindow(d.ours);
    d.peerWindow = makeWindow(d.peer);
    d.clipboard = XInternAtom(d.peer, "CLIPBOARD", False);
    d.property = XInternAtom(d.peer, "EMBR_CLIPBOARD", False);
    d.peerProperty = XInternAtom(d.peer, "EMBR_FUZZ_ANSWER", False);
    const char* types[] = { "UTF8_STRING", "STRING", "TEXT", "INCR", "ATOM", "image/png", "EMBR_FUZZ_TYPE" };
    const char* targets[] = { "TARGETS", "UTF8_STRING", "TEXT", "STRING", "image/png", "MULTIPLE", "EMBR_FUZZ_TARGET" };
    for (int i = 0; i < 7; ++i) {
        d.types[i] = XInternAtom(d.peer, types[i], False);
        d.targets[i] = XInternAtom(d.peer, targets[i], False);
    }
    XSync(d.ours, False);
    XSync(d.peer, False);
    return &d;
}

// Writes bytes as a property of the given format; 32-bit items travel as longs on the client side.
void writeProperty(Display* display, Window window, Atom property, Atom type, int format, const std::string& bytes)
{
    if (format == 32) {
        std::vector<long> items(bytes.size() / 4);
        for (size_t i = 0; i < items.size(); ++i) {
            uint32_t item;
            std::memcpy(&item, bytes.data() + i * 4, 4);
            items[i] = static_cast<long>(item);
        }
        XChangeProperty(display, window, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
            static_cast<int>(items.size()));
    } else {
        const size_t unit = static_cast<size_t>(format / 8);
        XChangeProperty(display, window, property, type, format, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
            static_cast<int>(bytes.size() / unit));
    }
}

struct Answer {
    int kind = 0;
    Atom type = 0;
    int format = 8;
    std::string bytes;
    std::vector<std::string> chunks;
};

// Tells the other program that the paste is over: it stops waiting for requests at once.
class EndSignal {
public:
    EndSignal()
        : m_fd(::eventfd(0, EFD_CLOEXEC))
    {
    }
    ~EndSignal() { ::close(m_fd); }
    void raise()
    {
        const uint64_t one = 1;
        if (::write(m_fd, &one, sizeof(one)) != sizeof(one))
            std::abort();
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The next event of the peer, until the paste is over (it gives up waiting after a second).
bool nextEvent(Display* display, XEvent& event, const EndSignal& end)
{
    for (;;) {
        if (XPending(display)) {
            XNextEvent(display, &event);
            return true;
        }
        pollfd fds[2] = { { ConnectionNumber(display), POLLIN, 0 }, { end.fd(), POLLIN, 0 } };
        ::poll(fds, 2, -1);
        if (fds[1].revents & POLLIN)
            return false;
    }
}

// The other program: owns the clipboard and answers each request with the next answer.
void serveAnswers(const Display2& d, const std::vector<Answer>& answers, const EndSignal& end)
{
    size_t next = 0;
    XEvent event;
    while (nextEvent(d.peer, event, end)) {
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent request = event.xselectionrequest;
        const Answer answer = next < answers.size() ? answers[next++] : Answer {};
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;
        if (answer.kind == 1 || answer.kind == 3) {
            const Atom property = answer.kind == 1 ? request.property : d.peerProperty;
            writeProperty(d.peer, request.requestor, property, answer.type, answer.format, answer.bytes);
            reply.xselection.property = property;
        } else if (answer.kind == 2) {
            XSelectInput(d.peer, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(answer.bytes.size());
            XChangeProperty(d.peer, request.requestor, request.property, d.types[3], 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&size), 1);
            reply.xselection.property = request.property;
        }
        XSendEvent(d.peer, request.requestor, False, NoEventMask, &reply);
        XFlush(d.peer);
        if (answer.kind != 2)
            continue;
        // Each chunk once the reader has taken (deleted) the one before; the empty one ends it.
        std::vector<std::string> chunks = answer.chunks;
        chunks.push_back({});
        for (const std::string& chunk : chunks) {
            bool deleted = false;
            while (!deleted && nextEvent(d.peer, event, end))
                deleted = event.type == PropertyNotify && event.xproperty.window == request.requestor
                    && event.xproperty.atom == request.property && event.xproperty.state == PropertyDelete;
            if (!deleted)
                break;
            writeProperty(d.peer, request.requestor, request.property, answer.type, answer.format, chunk);
            XFlush(d.peer);
        }
        XSelectInput(d.peer, request.requestor, NoEventMask);
    }
}

void paste(const Display2& d, X11Clipboard& clipboard, Input& in)
{
    std::vector<Answer> answers(2);
    for (Answer& answer : answers) {
        answer.kind = in.u8() % 4;
        answer.type = d.types[in.u8() % 7];
        // An owner that announces increments and never sends one makes the paste wait out its
        // time-out, as it should; fuzzing that a thousand times would only be slow.
        if (answer.kind != 2 && answer.type == d.types[3])
            answer.type = d.types[0];
        const int formats[] = { 8, 16, 32 };
        answer.format = formats[in.u8() % 3];
        answer.bytes = in.bytes(in.u16());
        if (answer.kind == 2) {
            for (int n = in.u8() % 8; n > 0; --n)
                answer.chunks.push_back(in.bytes(in.u16()));
        }
    }
    XSetSelectionOwner(d.peer, d.clipboard, d.peerWindow, CurrentTime);
    XSync(d.peer, False);

    EndSignal end;
    std::thread owner([&] { serveAnswers(d, answers, end); });
    const std::string text = clipboard.getText();
    end.raise();
    owner.join();

    if (text.size() > X11Clipboard::kMaxReadSize)
        std::abort();
    // A plain 8-bit answer to the first request (UTF-8) is the text, whatever type it claims.
    const Answer& first = answers[0];
    if (first.kind == 1 && first.format == 8 && first.type != d.types[3] && text != first.bytes)
        std::abort();
    XSetSelectionOwner(d.peer, d.clipboard, 0, CurrentTime);
    XSync(d.peer, False);
}

void serve(const Display2& d, X11Clipboard& clipboard, Input& in)
{
    const int offer = in.u8() % 3;
    const size_t repeat = in.u8();
    const int count = in.u8() % 16;
    std::vector<uint8_t> requests;
    for (int i = 0; i < count * 4; ++i)
        requests.push_back(in.u8());
    std::string offered = in.rest();
    if (!offered.empty()) {
        while (offered.size() < repeat * 4096)
            offered += offered;
    }
    if (offer == 0)
        clipboard.setText(offered);
    else if (offer == 1)
        clipboard.setPng(offered);
    XSync(d.ours, False);

    // Until the server tells us another program took the clipboard, the text is ours to give.
    bool offering = offer == 0;
    const Window requestors[] = { d.peerWindow, 0x3fffff0, DefaultRootWindow(d.ours), d.ourWindow };
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = &requests[static_cast<size_t>(i) * 4];
        XEvent event {};
        const Window requestor = requestors[r[1] % 4];
        switch (r[0] % 3) {
        case 0: {
            XSelectionRequestEvent& request = event.xselectionrequest;
            request.type = SelectionRequest;
            request.display = d.ours;
            request.owner = d.ourWindow;
            request.requestor = requestor;
            request.selection = r[1] & 0x80 ? XA_PRIMARY : d.clipboard;
            request.target = d.targets[r[2] % 7];
            request.property = r[3] % 3 == 0 ? 0 : r[3] % 3 == 1 ? d.peerProperty : d.types[r[3] % 7];
            request.time = CurrentTime;
            XDeleteProperty(d.peer, d.peerWindow, d.peerProperty);
            XSync(d.peer, False);
            if (!clipboard.handleEvent(event))
                std::abort();
            XSync(d.ours, False);
            // A plain request for the text gets the very text.
            if (offering && requestor == d.peerWindow && request.selection == d.clipboard && request.target == d.targets[1]
                && request.property == d.peerProperty && offered.size() < X11Clipboard::kIncrementalThreshold) {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, left = 0;
                unsigned char* value = nullptr;
                XGetWindowProperty(
                    d.peer, d.peerWindow, d.peerProperty, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items, &left, &value);
                const std::string got = value ? std::string(reinterpret_cast<const char*>(value), items) : std::string();
                if (value)
                    XFree(value);
                if (got != offered)
                    std::abort();
            }
            break;
        }
        case 1:
            event.xproperty.type = PropertyNotify;
            event.xproperty.display = d.ours;
            event.xproperty.window = requestor;
            event.xproperty.atom = r[2] & 1 ? d.peerProperty : d.types[r[2] % 7];
            event.xproperty.state = r[3] & 1 ? PropertyDelete : PropertyNewValue;
            clipboard.handleEvent(event);
            XSync(d.ours, False);
            break;
        default:
            event.xselectionclear.type = SelectionClear;
            event.xselectionclear.display = d.ours;
            event.xselectionclear.window = r[1] & 1 ? d.ourWindow : requestor;
            event.xselectionclear.selection = r[2] & 1 ? d.clipboard : XA_PRIMARY;
            if (event.xselectionclear.window == d.ourWindow && event.xselectionclear.selection == d.clipboard)
                offering = false;
            clipboard.handleEvent(event);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Display2* d = openDisplays();
    if (!d || size == 0)
        return 0;
    X11Clipboard clipboard;
    clipboard.attach(d->ours, d->ourWindow);
    Input in(data + 1, size - 1);
    if (data[0] & 1)
        serve(*d, clipboard, in);
    else
        paste(*d, clipboard, in);
    clipboard.detach();
    // What either side left in its queue belongs to this input only.
    XSync(d->ours, True);
    XSync(d->peer, True);
    return 0;
}
