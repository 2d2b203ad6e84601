#pragma once

#include <csignal>

#include <sys/resource.h>

namespace vantrel::test
{

/**
 * Limits the size of every file the process writes to \a bytes until destroyed: a longer write then fails
 * part-way with EFBIG (SIGXFSZ is ignored meanwhile), for any user, the superuser included.
 */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_previous;
        small.rlim_cur = bytes;
        m_active = m_active && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    /** Whether the limit is in force. */
    bool isActive() const { return m_active; }

private:
    struct rlimit m_previous
    {
    };
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace vantrel::test
