#pragma once

namespace kestrelia::test_support {

// Whether this process runs under Wine rather than on Windows, for the few
// places where Wine is known to behave differently.
bool RunningUnderWine();

}  // namespace kestrelia::test_support
