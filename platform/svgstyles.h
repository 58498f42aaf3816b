// Internal to the SVG files: styles as SVG resolves them, from presentation attributes, <style> sheets,
// the style attribute and !important, inherited from ancestors, and what a shape carries of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/svgdocument.h"

namespace tess::SvgInternal {

bool IsStyleAttribute(const std::string& Name);
bool IsInheritedProperty(const std::string& Name);

void SetProperty(std::vector<TStyleProperty>& Style, const std::string& Name, const std::string& Value);
const std::string* FindProperty(const std::vector<TStyleProperty>& Style, const std::string& Name);
// The effects (filter, clip-path, mask) the style declares.
int EffectCountOf(const std::vector<TStyleProperty>& Style);

struct TCssDeclaration {
    std::string Name, Value;
    bool Important = false;
};

struct TCssCompound {
    std::string Type;  // empty or "*": any element
    std::string Id;
    std::vector<std::string> Classes;
    char Combinator = 0;  // towards the compound on its left: ' ' descendant, '>' child
};

struct TCssRule {
    std::vector<TCssCompound> Selector;  // left to right
    int Specificity = 0;                 // ids * 10000 + classes * 100 + types
    std::size_t Order = 0;
    std::vector<TCssDeclaration> Declarations;
};

// The rules of a drawing's style sheets: type, class and id selectors with descendant and child
// combinators; at-rules and selectors this reader cannot match are left out.
class TStyleSheet {
public:
    void Add(const std::string& Css);

    bool Empty() const { return FRules.empty(); }

    // The declarations for the element in cascade order: normal ones by specificity and order, then
    // the important ones the same way.
    void Matching(const pugi::xml_node& E, std::vector<const TCssRule*>& Out) const;

private:
    static std::size_t SkipBlock(const std::string& T, std::size_t Brace);

    std::vector<TCssRule> FRules;
};

// The cascaded and inherited values of one element.
using TComputedStyle = std::vector<TStyleProperty>;

// The element's computed style below Parent; Own, when given, receives what the element declares itself.
TComputedStyle ComputeStyle(const pugi::xml_node& E, const TComputedStyle& Parent, const TStyleSheet& Sheet,
                            std::vector<TStyleProperty>* Own);

bool IsDisplayNone(const TComputedStyle& Style);
bool IsInvisible(const TComputedStyle& Style);

// What a shape carries for writing it anywhere: the inherited paint and stroke as resolved (current
// colour replaced by its value), and the effects the element declares itself. Drawing shapes state
// fill, stroke and fill rule even where they are the initial values, so that a copy among other
// rules still looks like its source.
std::vector<TStyleProperty> CarriedStyle(const TComputedStyle& Computed, const std::vector<TStyleProperty>& Own,
                                         bool Drawing);

}  // namespace tess::SvgInternal
