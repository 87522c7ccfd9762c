#pragma once
// The component palette of a design tool: pages of component classes a user can place on
// a form, each shown with a small bitmap resource named after its class in capitals.
// A bitmap here is text: a one-line glyph and a description, what a terminal tool shows.

#include <string>
#include <vector>

namespace velmysql {

class TClassInfo;

struct TPaletteBitmap {
    std::string Glyph;        // one short line
    std::string Description;  // one sentence
};

// Puts the classes on the page, in order, after what the page holds; a class already on
// the page keeps its place.
void RegisterComponents(const std::string& Page, const std::vector<const TClassInfo*>& Classes);
// The pages in the order they were first used, and the classes of one page.
std::vector<std::string> PalettePages();
std::vector<const TClassInfo*> PaletteComponents(const std::string& Page);
// The page holding the class called ClassName (letter case ignored); empty when none.
std::string PalettePageOf(const std::string& ClassName);

// Bitmap resources by name (letter case ignored); a second one of a name replaces the first.
void RegisterPaletteBitmap(const std::string& Name, TPaletteBitmap Bitmap);
// Null when there is none.
const TPaletteBitmap* FindPaletteBitmap(const std::string& Name);
// The bitmap of a palette class: the resource named after it in capitals.
const TPaletteBitmap* PaletteBitmapOf(const TClassInfo& Class);

}  // namespace velmysql
