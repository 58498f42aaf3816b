/*
 * Finds a switch by linear scan; the size test rejects empty parameters and a lone "-" before
 * substr runs.
 */
#include "support/uProgramSwitches.h"

#include <string_view>

#include "support/uText.h"

namespace tess {

bool HasSwitch(const std::vector<std::string>& Params, const std::string& Name) {
    for (const std::string& P : Params)
        if (P.size() >= 2 && (P[0] == '-' || P[0] == '/') && SameText(std::string_view(P).substr(1), Name))
            return true;
    return false;
}

}  // namespace tess
