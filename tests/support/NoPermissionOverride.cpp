/*
 * Lowers the calling thread's effective capabilities and puts them back on destruction, which must
 * therefore run on the same thread.
 */
#include "NoPermissionOverride.h"

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace embr::test {

namespace {
    // capget and capset act on one thread: the raw calls with the thread's own id (0).
    bool capabilities(__user_cap_data_struct (&data)[2], bool set)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
    }
} // namespace

NoPermissionOverride::NoPermissionOverride()
{
    // Version 3 splits each capability set into two 32-bit words; CAP_TO_INDEX picks the word and
    // CAP_TO_MASK the bit.
    __user_cap_data_struct data[2] {};
    if (!capabilities(data, false))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    for (int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
        data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    m_dropped = capabilities(data, true);
}

NoPermissionOverride::~NoPermissionOverride()
{
    __user_cap_data_struct data[2] {};
    // Reads the current sets again because capset writes all of them and only the effective one is
    // to change.
    if (!m_dropped || !capabilities(data, false))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(data, true);
}

} // namespace embr::test
