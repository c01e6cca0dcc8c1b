#pragma once
// Writes to a terminal that may be non-blocking or interrupted by signals:
// partial writes are continued, EINTR retried, EAGAIN waited out.

#include <string_view>

namespace frontends {

// Writes all of text to fd; false when the descriptor fails for good (or
// stays unwritable for seconds).
bool WriteAll(int fd, std::string_view text);

}  // namespace frontends
