#pragma once

#include <cstddef>
#include <cstdint>

// A GL array buffer that the draws of a painter write into front to back, so that the vertex
// data of a batch is copied once into storage GL keeps, rather than into a fresh upload buffer
// the driver allocates and faults in on every client-array draw. Writes ahead of the last one
// are unsynchronized (nothing GL may still read lies there); when the buffer is full, writing
// starts again at its front and waits until GL is done with what was there. Main thread, with a
// context current; without the GL 3.0 mapping calls it is never used.
class StreamBuffer {
public:
    // Room for a few frames of a busy screen; one larger upload grows it.
    static constexpr size_t kInitialBytes = size_t(4) << 20;

    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    static bool isSupported();

    // Copies both arrays into the buffer and leaves it bound as GL_ARRAY_BUFFER; their byte
    // offsets there come back. False, with no buffer bound, when GL would not map it.
    bool write(const float* first, size_t firstBytes, const float* second, size_t secondBytes, size_t& firstOffset, size_t& secondOffset);
    // Back to client arrays for whoever draws next.
    static void unbind();

private:
    uint32_t m_id = 0;
    size_t m_capacity = 0;
    size_t m_used = 0;
};
