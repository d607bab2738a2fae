#pragma once

// The one table of referral codes that the app's and the server's tests both
// run. Computed independently, with Python:
//   base64.b32encode(hashlib.sha256(text.split("@")[0]).digest())[:12]

#include <array>

namespace protocol {

struct ReferralVector {
    const char* identifier;
    const char* code;
};

inline constexpr std::array kReferralVectors {
    ReferralVector { "0123456789abcdef0123456789abcdef", "H2Y32Q4ZI7VX" },
    ReferralVector { "test-device-0001", "RZ42RQZI7JNZ" },
    ReferralVector { "9f86d081884c7d659a2feaa0c55ad015", "M4QSIYRDCQBI" },
    ReferralVector { "player", "ZW2ZGVPTXIUT" },
    // Only the text up to the first "@" counts.
    ReferralVector { "player@example.com", "ZW2ZGVPTXIUT" },
    ReferralVector { "player@a@b", "ZW2ZGVPTXIUT" },
    ReferralVector { "abc@example.com", "XJ4BNP4PAHH6" },
    ReferralVector { "", "4OYMIQUY7QOB" },
    ReferralVector { "@anything", "4OYMIQUY7QOB" },
};

} // namespace protocol
