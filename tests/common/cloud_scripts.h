// Scripts the cloud tests share (local folder client and our server alike).
#pragma once

namespace testing_support {

// From the title, buy one Common box and let it open; a dump before and after.
inline constexpr const char* kBuyBox = R"(wait 0.5
dump
press Game/Screens/Title/Start
wait 1.1
call ConfirmBox 1
call YesInConfirmBox
wait 15
dump
)";
// A start and a look at what it read.
inline constexpr const char* kLook = "wait 0.5\ndump\n";

}  // namespace testing_support
