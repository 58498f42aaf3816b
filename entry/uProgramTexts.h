// The texts the program body prints itself, in Turkish: a failure no mode reported, and a build
// without the window.
#pragma once

namespace tess {

// A failure that escaped every mode: the class name and the message, or the message alone.
inline constexpr const char* UnhandledExceptionFormat = "Beklenmeyen hata %s: %s\n";
inline constexpr const char* UnhandledFailureFormat = "Beklenmeyen hata: %s\n";
inline constexpr const char* NoWindowBuildText = "Tessarant: bu derlemede pencere yok; -self-test kullanın.";

}  // namespace tess
