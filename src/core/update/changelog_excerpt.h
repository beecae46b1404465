#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrelia {

// Release notes come from the server and can be any size; laid out whole,
// megabytes of them kept the user-interface thread busy for over a minute
// and made the box taller than any screen.
inline constexpr size_t kChangelogMaxCodePoints = 2000;
inline constexpr size_t kChangelogMaxLines = 30;
inline constexpr char16_t kChangelogEllipsis = u'\u2026';

// The notes as the prompt shows them: unchanged when they fit, else their
// start, ending in "…", of at most kChangelogMaxCodePoints code points
// (the "…" included) and kChangelogMaxLines lines. A cut never separates
// the two halves of a surrogate pair.
std::u16string ChangelogExcerpt(std::u16string_view changelog);

}  // namespace kestrelia
