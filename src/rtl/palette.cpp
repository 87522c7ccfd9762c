/*
 * Holds the whole process's component palette: named pages, each listing class infos, and bitmaps
 * stored by name. All state lives in one function-local static Palette, and each public function
 * holds its mutex for the whole body. Pages stay in the order they were first registered, and
 * names are compared without regard to ASCII case.
 */
#include "velmysql/rtl/palette.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "velmysql/rtl/strings.h"
#include "velmysql/rtl/typinfo.h"

namespace velmysql {

namespace {

struct Palette {
    std::mutex lock;
    // A vector of pairs, not a map, so pages are listed in the order they were first registered.
    std::vector<std::pair<std::string, std::vector<const TClassInfo*>>> pages;
    std::map<std::string, TPaletteBitmap> bitmaps;  // by upper-case name
};

Palette& ThePalette() {
    static Palette p;
    return p;
}

std::string Upper(std::string s) {
    // Only ASCII a–z change, so two names that differ only in other letters stay as separate keys.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

}  // namespace

void RegisterComponents(const std::string& Page, const std::vector<const TClassInfo*>& Classes) {
    Palette& p = ThePalette();
    std::lock_guard<std::mutex> guard(p.lock);
    auto page = std::find_if(p.pages.begin(), p.pages.end(), [&](const auto& e) { return e.first == Page; });
    // An unknown page is added at the end even when Classes is empty, so an empty page can still
    // be listed.
    if (page == p.pages.end()) page = p.pages.insert(p.pages.end(), {Page, {}});
    // Null entries and classes already on this page are skipped, but the same class may still be
    // on another page.
    for (const TClassInfo* c : Classes)
        if (c != nullptr && std::find(page->second.begin(), page->second.end(), c) == page->second.end())
            page->second.push_back(c);
}

std::vector<std::string> PalettePages() {
    Palette& p = ThePalette();
    std::lock_guard<std::mutex> guard(p.lock);
    std::vector<std::string> out;
    for (const auto& e : p.pages) out.push_back(e.first);
    return out;
}

std::vector<const TClassInfo*> PaletteComponents(const std::string& Page) {
    Palette& p = ThePalette();
    std::lock_guard<std::mutex> guard(p.lock);
    for (const auto& e : p.pages)
        if (e.first == Page) return e.second;
    return {};
}

std::string PalettePageOf(const std::string& ClassName) {
    Palette& p = ThePalette();
    std::lock_guard<std::mutex> guard(p.lock);
    // When a class sits on several pages, the first page in registration order wins.
    for (const auto& e : p.pages)
        for (const TClassInfo* c : e.second)
            if (SameText(c->Name(), ClassName)) return e.first;
    return std::string();
}

void RegisterPaletteBitmap(const std::string& Name, TPaletteBitmap Bitmap) {
    Palette& p = ThePalette();
    std::lock_guard<std::mutex> guard(p.lock);
    // Registering a name a second time replaces its bitmap in place.
    p.bitmaps[Upper(Name)] = std::move(Bitmap);
}

const TPaletteBitmap* FindPaletteBitmap(const std::string& Name) {
    Palette& p = ThePalette();
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.bitmaps.find(Upper(Name));
    // Entries are never removed, so the address stays valid.
    return it == p.bitmaps.end() ? nullptr : &it->second;
}

// The lookup uses the class name, so a class's bitmap must be registered under that name.
const TPaletteBitmap* PaletteBitmapOf(const TClassInfo& Class) { return FindPaletteBitmap(Class.Name()); }

}  // namespace velmysql
