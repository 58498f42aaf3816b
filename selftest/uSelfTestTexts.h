// The texts the user sees from the self-test run itself, in Turkish. The checks' names and the log's
// lines are the self-test's own and stay as they are.
#pragma once

namespace tess {

// The self-test log that cannot be created: its path.
inline constexpr const char* SelfTestLogFailedFormat = "Kayıt dosyası oluşturulamadı: %s.";

}  // namespace tess
