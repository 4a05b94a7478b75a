// Loaded into a program with LD_PRELOAD: a bind() to a name in the abstract Unix socket namespace fails with
// EACCES, as it does where a security module (AppArmor's unix rules, an SELinux policy) denies it. Every
// other bind goes through, so the program's X connection and its own pipes work as ever.

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>

extern "C" int bind (int fd, const sockaddr* address, socklen_t length)
{
    using Bind = int (*) (int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Bind> (dlsym (RTLD_NEXT, "bind"));

    const auto* unixAddress = reinterpret_cast<const sockaddr_un*> (address);
    if (address != nullptr && address->sa_family == AF_UNIX && length > offsetof (sockaddr_un, sun_path) &&
        unixAddress->sun_path[0] == '\0')
    {
        errno = EACCES;
        return -1;
    }

    return next (fd, address, length);
}
