#include "framework/graphics/StreamBuffer.h"

#include "framework/graphics/Graphics.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {

// Offsets kept on 16 bytes, which every driver takes for float arrays.
size_t aligned(size_t bytes) { return (bytes + 15) & ~size_t(15); }

}

StreamBuffer::~StreamBuffer()
{
    if (m_id != 0 && g_graphics.isAlive())
        glDeleteBuffers(1, &m_id);
}

bool StreamBuffer::isSupported() { return GLEW_VERSION_1_5 && (GLEW_VERSION_3_0 || GLEW_ARB_map_buffer_range); }

bool StreamBuffer::write(
    const float* first, size_t firstBytes, const float* second, size_t secondBytes, size_t& firstOffset, size_t& secondOffset)
{
    const size_t needed = aligned(firstBytes) + aligned(secondBytes);
    if (m_id == 0)
        glGenBuffers(1, &m_id);
    glBindBuffer(GL_ARRAY_BUFFER, m_id);
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (needed > m_capacity) {
        m_capacity = std::max(kInitialBytes, needed * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_capacity), nullptr, GL_STREAM_DRAW);
        m_used = 0;
    } else if (m_used + needed > m_capacity) {
        // The front may still be read by draws GL has not finished: this map waits for them.
        access &= ~GLbitfield(GL_MAP_UNSYNCHRONIZED_BIT);
        m_used = 0;
    }
    auto* out = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(m_used), GLsizeiptr(needed), access));
    if (!out) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return false;
    }
    if (firstBytes > 0)
        std::memcpy(out, first, firstBytes);
    if (secondBytes > 0)
        std::memcpy(out + aligned(firstBytes), second, secondBytes);
    const bool kept = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    firstOffset = m_used;
    secondOffset = m_used + aligned(firstBytes);
    m_used += needed;
    if (!kept) {
        // The storage was lost while mapped (a display change): written again on the next draw.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_capacity = 0;
        return false;
    }
    return true;
}

void StreamBuffer::unbind() { glBindBuffer(GL_ARRAY_BUFFER, 0); }
