// Loading plug-in modules and calling their exported callbacks.
//
// A module is <modules dir>/<Name>.so, opened with dlopen; its callbacks are
// found with dlsym by their exported names. Every callback is optional. The
// HINSTANCE a module receives is the address of its VantorModule record,
// which stays valid until the module is unloaded.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VantorAPI.h"

// The record behind a module's HINSTANCE.
struct VantorModule {
    std::string name;
    std::filesystem::path path;
    void* handle = nullptr;  // dlopen handle
};

namespace vantor::scenario {

// Letters, digits and _ only, 1 ... 64 characters: a module name can never
// make the host open a path of the scenario's choosing.
bool isValidModuleName(const std::string& name);

// $VANTOR_MODULES when set, else the build's module directory when it
// exists, else <executable dir>/../modules.
std::filesystem::path modulesDirectory();

// Names of the modules (*.so with a valid name) in a directory, sorted.
std::vector<std::string> findModules(const std::filesystem::path& dir);

class LoadedModule {
public:
    // Opens <dir>/<name>.so and finds its callbacks. Throws std::runtime_error
    // with a plain message when the name is invalid, the file is missing or
    // dlopen fails.
    LoadedModule(const std::string& name, const std::filesystem::path& dir);
    ~LoadedModule();  // dlclose
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::string& name() const { return record_.name; }
    HINSTANCE instance() { return &record_; }
    int version() const { return version_ ? version_() : 0; }

    void init();
    void exit();
    void openViewport(unsigned width, unsigned height);
    void closeViewport();
    void focusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus);
    void preStep(double simt, double dt, double mjd);
    void timestep(double simt, double dt, double mjd);

    bool hasCallback(const std::string& exportedName) const;

private:
    VantorModule record_;
    ModuleInitFn init_ = nullptr;
    ModuleExitFn exit_ = nullptr;
    OpenViewportFn openViewport_ = nullptr;
    CloseViewportFn closeViewport_ = nullptr;
    FocusChangedFn focusChanged_ = nullptr;
    StepFn preStep_ = nullptr;
    StepFn timestep_ = nullptr;
    ModuleVersionFn version_ = nullptr;
};

// The modules of a run, in scenario order; callbacks go to them in that
// order. Destruction unloads them in reverse order.
class ModuleSet {
public:
    ModuleSet() = default;
    ModuleSet(const std::vector<std::string>& names, const std::filesystem::path& dir);
    ~ModuleSet();
    ModuleSet(const ModuleSet&) = delete;
    ModuleSet& operator=(const ModuleSet&) = delete;

    void initAll();
    void exitAll();  // reverse order
    void openViewport(unsigned width, unsigned height);
    void closeViewport();
    void focusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus);
    void preStep(double simt, double dt, double mjd);
    void timestep(double simt, double dt, double mjd);
    void unloadAll();  // dlclose, reverse order

    std::vector<std::unique_ptr<LoadedModule>>& modules() { return modules_; }

private:
    std::vector<std::unique_ptr<LoadedModule>> modules_;
};

}  // namespace vantor::scenario
