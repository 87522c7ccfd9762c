#pragma once
// One editing session of velmysql-form: the form file, the components it holds, and the
// commands that inspect and change them through the design-time property editors.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "velmysql/rtl/component.h"
#include "velmysql/rtl/propedit.h"

namespace velmysql::formtool {

// Reads lines from a descriptor one byte at a time, so that the dialog service reading the
// same input afterwards loses nothing.
bool ReadLine(int Fd, std::string& Line);

// Splits "a; b; 'c;d'" into commands at semicolons outside single quotes.
std::vector<std::string> SplitCommands(const std::string& Text);

class FormSession {
public:
    FormSession(std::string Path, std::ostream& Out, int InputFd);
    // Reads the file, or starts a new form when there is none. Raises when the file
    // exists but cannot be read as a form (nothing is ever written over it then).
    void Load();
    // Runs one command; false when it failed (the reason is printed as one line).
    bool Execute(const std::string& Command);
    bool Finished() const { return finished_; }
    bool Modified() const { return designer_.ModifiedCount() > 0; }

private:
    void Run(const std::string& verb, const std::string& args);
    void Help();
    void List();
    void Show(const std::string& name);
    void Props(const std::string& name);
    void Set(const std::string& args);
    void Values(const std::string& path);
    void Edit(const std::string& path);
    void Add(const std::string& args);
    void Remove(const std::string& name);
    void Link(const std::string& name);
    void OpenClose(const std::string& name, bool open);
    void Rows(const std::string& args);
    void Palette();
    void ExecSQL(const std::string& args);
    void Save(const std::string& path);

    TComponent& Component(const std::string& name) const;
    std::unique_ptr<TPropertyEditor> Editor(const std::string& path);
    std::vector<std::string> ValuesOf(TPropertyEditor& editor);

    std::string path_;
    std::ostream& out_;
    int in_;
    std::unique_ptr<TComponent> root_;
    TFormDesigner designer_;
    bool finished_ = false;
};

}  // namespace velmysql::formtool
