#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The CLIPBOARD selection, owned and read through one window of ours. X keeps no clipboard
// contents itself: while we own the selection we answer every request for it, so requests are
// served from the window's event pump on the main thread. Text is offered as UTF8_STRING (with
// STRING and TEXT for old clients), an image as image/png; like the desktop clipboard, setting
// one replaces the other. Large answers go in increments, as the ICCCM asks.
class X11Clipboard {
public:
    void attach(Display* display, Window window);
    // Gives up what we offered; the selection is only ours while the window lives.
    void detach();

    void setText(const std::string& utf8);
    void setPng(std::string png);

    // The owner's text as UTF-8; empty when nobody owns the clipboard, the owner offers no text,
    // does not answer in time (each answer within a second, all of them within five) or sends
    // more than we accept.
    std::string getText();

    // Takes the events that belong to the clipboard (requests, loss of ownership, the property
    // changes of incremental transfers); false for every other event.
    bool handleEvent(const XEvent& event);

    // The size from which answers go in increments, and the size of each increment.
    static constexpr size_t kIncrementalThreshold = 256 * 1024;
    // Text read from another owner is refused beyond this size.
    static constexpr size_t kMaxReadSize = 64 * 1024 * 1024;

private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::string> data;
        size_t offset;
    };

    void serveRequest(const XSelectionRequestEvent& request);
    // The property to answer in, or None when the target cannot be given.
    Atom answerTarget(Window requestor, Atom target, Atom property);
    void continueTransfer(const XPropertyEvent& event);
    bool ownsSelection() const;

    // Until the next event of the type, within the reply time-out and the deadline of the read.
    bool waitForEvent(int type, XEvent& event);
    bool readProperty(Atom& type, std::string& bytes);
    bool readIncremental(std::string& bytes);

    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_utf8String = 0;
    Atom m_text = 0;
    Atom m_png = 0;
    Atom m_incr = 0;
    Atom m_property = 0;
    std::chrono::steady_clock::time_point m_readDeadline;

    // What we offer while we own the selection: UTF-8 text or PNG bytes, never both.
    std::shared_ptr<const std::string> m_offeredText;
    std::shared_ptr<const std::string> m_offeredPng;
    std::vector<Transfer> m_transfers;
};
