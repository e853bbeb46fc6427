/*
 * Exchanges text and PNG images with other programs through the X11 CLIPBOARD selection. Copying
 * only stores the data and claims ownership; the bytes leave later, when handleEvent receives
 * another client's request and serveRequest has answerTarget write them into that client's
 * property. Large data goes out in increments, which continueTransfer sends as the requestor
 * deletes each one. Reading in getText is synchronous: it asks the owner and waits for the answer,
 * up to a deadline shared by its helpers. attach must come first, as the public operations do
 * nothing without a display.
 */
#include "framework/platform/x11/X11Clipboard.h"

#include "framework/stdext/text.h"
#include "framework/core/Logger.h"
#include "framework/platform/x11/X11ErrorTrap.h"
#include "framework/platform/x11/X11EventWait.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>

namespace {
// How long a reading waits for the owner's next answer, and for all of them: an owner that
// sends its text in increments, each one just in time, must not hold the main loop any longer.
constexpr int kReplyTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 5000;

} // namespace

void X11Clipboard::attach(Display* display, Window window)
{
    // The window receives both the requests of others and the answers to our own readings. It
    // needs PropertyChangeMask selected for the notices that readIncremental waits for.
    m_display = display;
    m_window = window;
    m_clipboard = XInternAtom(display, "CLIPBOARD", False);
    m_targets = XInternAtom(display, "TARGETS", False);
    m_utf8String = XInternAtom(display, "UTF8_STRING", False);
    m_text = XInternAtom(display, "TEXT", False);
    m_png = XInternAtom(display, "image/png", False);
    m_incr = XInternAtom(display, "INCR", False);
    // Names the property on our own window into which an owner is asked to put its data.
    m_property = XInternAtom(display, "EMBR_CLIPBOARD", False);
}

void X11Clipboard::detach()
{
    // Ownership is given up only when it is ours; otherwise this would clear another program's
    // clipboard.
    if (m_display && ownsSelection())
        XSetSelectionOwner(m_display, m_clipboard, 0, CurrentTime);
    m_offeredText.reset();
    m_offeredPng.reset();
    m_transfers.clear();
    m_display = nullptr;
    m_window = 0;
}

void X11Clipboard::setText(const std::string& utf8)
{
    if (!m_display)
        return;
    // Text and image replace each other, so one kind is offered at a time. A transfer still under
    // way holds its own reference to the old data and finishes undisturbed.
    m_offeredText = std::make_shared<const std::string>(utf8);
    m_offeredPng.reset();
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    // Sends the claim now; it could otherwise sit in Xlib's output buffer until a later call.
    XFlush(m_display);
}

void X11Clipboard::setPng(std::string png)
{
    if (!m_display)
        return;
    m_offeredPng = std::make_shared<const std::string>(std::move(png));
    m_offeredText.reset();
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    XFlush(m_display);
}

// Asks the server, so the answer is current even before a SelectionClear notice has been handled.
// It needs a display, which the callers check.
bool X11Clipboard::ownsSelection() const { return XGetSelectionOwner(m_display, m_clipboard) == m_window; }

std::string X11Clipboard::getText()
{
    if (!m_display)
        return {};
    // Asking ourselves would wait for an answer that only our own event pump could give.
    if (ownsSelection())
        return m_offeredText ? *m_offeredText : std::string();
    if (XGetSelectionOwner(m_display, m_clipboard) == 0)
        return {};

    // One deadline covers both targets and all increments, so the second target gets only the time
    // the first has left.
    m_readDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    for (Atom target : { m_utf8String, static_cast<Atom>(XA_STRING) }) {
        // Removes any leftover from an earlier reading, which could otherwise be taken for the new
        // answer.
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, CurrentTime);
        XEvent event;
        if (!waitForEvent(SelectionNotify, event))
            return {};
        // No property means the owner cannot supply this target, so plain STRING is tried after
        // UTF-8.
        if (event.xselection.property == 0)
            continue;

        Atom type = 0;
        std::string bytes;
        if (!readProperty(type, bytes))
            return {};
        // For an incremental answer, bytes holds just a size hint, which readIncremental throws
        // away. The deletion in readProperty has already told the owner to start.
        if (type == m_incr && !readIncremental(bytes))
            return {};
        // STRING is Latin-1 by convention: the byte E9 becomes C3 A9 in UTF-8.
        if (target == XA_STRING)
            return stdext::latin1_to_utf8(bytes);
        return bytes;
    }
    return {};
}

bool X11Clipboard::waitForEvent(int type, XEvent& event)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_readDeadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
        g_logger.error("the clipboard's owner took too long to send its text");
        return false;
    }
    // With 300 ms left before the deadline the wait is 300 ms, with 4000 ms left it is 1000.
    const int timeoutMs = static_cast<int>(std::min<long long>(left, kReplyTimeoutMs));
    const Window window = m_window;
    const Atom property = m_property;
    return X11EventWait::waitFor(
        m_display,
        [&](const XEvent& e) {
            if (e.type != type || e.xany.window != window)
                return false;
            // Our own deletions also raise PropertyNotify on this window, so only notices of a new
            // value count.
            return type != PropertyNotify || (e.xproperty.atom == property && e.xproperty.state == PropertyNewValue);
        },
        event, timeoutMs);
}

bool X11Clipboard::readProperty(Atom& type, std::string& bytes)
{
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units; asking for everything at once reads the whole
    // property, and deleting it tells an incremental sender to go on.
    if (XGetWindowProperty(m_display, m_window, m_property, 0, static_cast<long>(kMaxReadSize / 4), True, AnyPropertyType, &type, &format,
            &count, &remaining, &data)
        != Success)
        return false;
    // Anything remaining means the property exceeds kMaxReadSize. The server then leaves it
    // undeleted, and the partial data is not used.
    bool ok = remaining == 0;
    if (ok && data) {
        // Xlib returns 32-bit items as longs, which take 8 bytes each on 64-bit Linux, so the unit
        // is not simply format / 8.
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    }
    if (data)
        XFree(data);
    if (!ok)
        g_logger.error("the clipboard holds more text than can be pasted");
    return ok;
}

bool X11Clipboard::readIncremental(std::string& bytes)
{
    bytes.clear();
    // Each pass goes through waitForEvent, so the shared deadline ends the loop even if the owner
    // never sends its closing empty increment.
    for (;;) {
        XEvent event;
        if (!waitForEvent(PropertyNotify, event))
            return false;
        Atom type = 0;
        std::string chunk;
        if (!readProperty(type, chunk))
            return false;
        // A notice from before the transfer began, about a property already read and deleted.
        if (type == 0)
            continue;
        if (chunk.empty())
            return true;
        // readProperty limits one increment only; this limits their sum.
        if (bytes.size() + chunk.size() > kMaxReadSize) {
            g_logger.error("the clipboard holds more text than can be pasted");
            return false;
        }
        bytes += chunk;
    }
}

bool X11Clipboard::handleEvent(const XEvent& event)
{
    if (!m_display)
        return false;
    switch (event.type) {
    case SelectionRequest:
        if (event.xselectionrequest.owner != m_window)
            return false;
        serveRequest(event.xselectionrequest);
        return true;
    case SelectionClear:
        if (event.xselectionclear.window != m_window || event.xselectionclear.selection != m_clipboard)
            return false;
        // The notice of a loss can arrive after we took the selection back with a new copy;
        // it is about the earlier ownership then and must not drop what we offer now.
        if (!ownsSelection()) {
            m_offeredText.reset();
            m_offeredPng.reset();
        }
        return true;
    case PropertyNotify:
        // Changes on our own window belong to a reading. Those on other windows arrive because
        // answerTarget subscribed to them for a transfer.
        if (event.xproperty.window == m_window)
            return false;
        continueTransfer(event.xproperty);
        return true;
    default:
        return false;
    }
}

void X11Clipboard::serveRequest(const XSelectionRequestEvent& request)
{
    // Clients from before the ICCCM name no property: the answer goes in one named as the target.
    const Atom property = request.property ? request.property : request.target;
    Atom answered = 0;
    if (request.selection == m_clipboard) {
        // The requestor's window may vanish at any moment, and Xlib's default error handler would
        // end the process over it.
        X11ErrorTrap trap(m_display);
        answered = answerTarget(request.requestor, request.target, property);
        if (trap.failed())
            answered = 0;
    }

    // The reply goes out even on refusal, with property 0, so the requestor need not wait for a
    // timeout.
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m_display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = answered;
    reply.xselection.time = request.time;
    X11ErrorTrap trap(m_display);
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    trap.failed();
}

Atom X11Clipboard::answerTarget(Window requestor, Atom target, Atom property)
{
    if (target == m_targets) {
        std::vector<Atom> targets { m_targets };
        if (m_offeredText)
            targets.insert(targets.end(), { m_utf8String, m_text, XA_STRING });
        if (m_offeredPng)
            targets.push_back(m_png);
        // Format 32 expects an array of longs, which is what Atom is in Xlib, even where a long
        // has 64 bits.
        XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        return property;
    }

    std::shared_ptr<const std::string> data;
    Atom type = target;
    if (m_offeredText && (target == m_utf8String || target == m_text)) {
        data = m_offeredText;
        // TEXT leaves the encoding to the owner, so the type names the one actually used.
        type = m_utf8String;
    } else if (m_offeredText && target == XA_STRING) {
        data = std::make_shared<const std::string>(stdext::utf8_to_latin1(*m_offeredText));
    } else if (m_offeredPng && target == m_png) {
        data = m_offeredPng;
    } else {
        return 0;
    }

    if (data->size() < kIncrementalThreshold) {
        XChangeProperty(m_display, requestor, property, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(data->data()),
            static_cast<int>(data->size()));
        return property;
    }

    // The requestor deletes the property each time it has read an increment; that deletion is
    // what we wait for before writing the next one.
    XSelectInput(m_display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(data->size());
    XChangeProperty(m_display, requestor, property, m_incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
    m_transfers.push_back(Transfer { requestor, property, type, std::move(data), 0 });
    return property;
}

void X11Clipboard::continueTransfer(const XPropertyEvent& event)
{
    // Our own writes raise notices on the requestor's window too; only deletions ask for more.
    if (event.state != PropertyDelete)
        return;
    auto it = std::find_if(
        m_transfers.begin(), m_transfers.end(), [&](const Transfer& t) { return t.requestor == event.window && t.property == event.atom; });
    if (it == m_transfers.end())
        return;

    // With a threshold T, data of 2.5 T goes out as T, T, 0.5 T and then 0. Data of exactly T
    // still needs the empty increment after it.
    const size_t chunk = std::min(kIncrementalThreshold, it->data->size() - it->offset);
    X11ErrorTrap trap(m_display);
    // The last increment is the empty one that ends the transfer.
    XChangeProperty(m_display, it->requestor, it->property, it->type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), static_cast<int>(chunk));
    it->offset += chunk;
    const bool finished = chunk == 0;
    if (finished)
        XSelectInput(m_display, it->requestor, NoEventMask);
    // The transfer ends after the empty increment or when the requestor can no longer be written
    // to; erasing comes last because the lines above still use it.
    if (finished || trap.failed())
        m_transfers.erase(it);
}
