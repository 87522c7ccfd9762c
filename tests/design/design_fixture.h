#pragma once
// A scripted dialog service for the duration of a test, and the registration the editors
// are found through.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmysql/design/register.h"
#include "velmysql/rtl/dialogs.h"
#include "velmysql/rtl/propedit.h"

namespace velmysql::test {

class DesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        Register();
        auto scripted = std::make_unique<TScriptedDialogs>();
        dialogs = scripted.get();
        previous = SetDialogService(std::move(scripted));
    }
    void TearDown() override { SetDialogService(std::move(previous)); }

    // The editor the designer uses for Path of Component.
    std::unique_ptr<TPropertyEditor> EditorOf(TPersistent& Component, const std::string& Path) {
        auto e = GetPropertyEditor(&designer, Component, Path);
        if (!e) ADD_FAILURE() << "no editor for " << Path;
        return e;
    }
    std::vector<std::string> Values(TPropertyEditor& e) {
        std::vector<std::string> v;
        e.GetValues([&](const std::string& s) { v.push_back(s); });
        return v;
    }
    // The texts of every dialog shown so far.
    std::vector<std::string> ShownTexts() const {
        std::vector<std::string> t;
        for (const auto& s : dialogs->Shown()) t.push_back(s.Text);
        return t;
    }

    TFormDesigner designer;
    TScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TDialogService> previous;
};

}  // namespace velmysql::test
