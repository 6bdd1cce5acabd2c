/*
 * Finds shared libraries by name, opens them and forwards host events to the functions they
 * export. Each callback address is looked up once at load and kept as a pointer, null when the
 * module lacks it, so forwarding needs only a null test. The set calls its modules in list order,
 * except that exit and unloading run backwards. Unloading does not run the exit callbacks: the
 * caller has to do that while the libraries are still open.
 */
#include "scenario/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>

namespace vantor::scenario {

namespace {

// A callback of VantorCallbacks.h as the module exports it, typed by its
// declaration there; null when the module does not export it.
template <typename Fn>
Fn lookUp(void* handle, const char* name) {
    // Rejects at compile time a type that is not a function pointer, which the cast below could
    // otherwise accept.
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// The name looked up and the type it is cast to come from one declaration.
#define VANTOR_LOOK_UP(handle, callback) lookUp<decltype(&(callback))>((handle), #callback)

std::filesystem::path executableDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // A link that cannot be read falls back to the current directory; otherwise /opt/app/bin/host
    // gives /opt/app/bin.
    return error ? std::filesystem::path(".") : exe.parent_path();
}

}  // namespace

bool isValidModuleName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // Explicit ranges do not depend on the locale, as std::isalnum does.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::filesystem::path modulesDirectory() {
    // A variable set to an empty string counts as unset.
    if (const char* env = std::getenv("VANTOR_MODULES"); env && *env) return env;
#ifdef VANTOR_BUILD_MODULE_DIR
    std::error_code error;
    if (std::filesystem::is_directory(VANTOR_BUILD_MODULE_DIR, error)) return VANTOR_BUILD_MODULE_DIR;
#endif
    return executableDirectory() / ".." / "modules";
}

std::vector<std::string> findModules(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // An unreadable directory yields an empty list. The increment resets the error code, so an
    // entry whose type cannot be read is skipped without ending the walk.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const auto& path = it->path();
        if (path.extension() != ".so") continue;
        const std::string stem = path.stem().string();
        if (isValidModuleName(stem) && it->is_regular_file(error)) names.push_back(stem);
    }
    std::sort(names.begin(), names.end());
    return names;
}

LoadedModule::LoadedModule(const std::string& name, const std::filesystem::path& dir) {
    if (!isValidModuleName(name)) throw std::runtime_error("invalid module name (letters, digits and _ only)");
    record_.name = name;
    record_.path = dir / (name + ".so");
    std::error_code error;
    if (!std::filesystem::is_regular_file(record_.path, error))
        throw std::runtime_error("unknown module \"" + name + "\": no " + record_.path.string());
    // RTLD_NOW resolves the undefined symbols at load, so a missing function fails here with a
    // message and not in the middle of a run. RTLD_LOCAL keeps a module's exports out of the
    // symbol search of libraries loaded later, which matters because modules export the same
    // callback names.
    record_.handle = dlopen(record_.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!record_.handle) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load module \"" + name + "\": " + (why ? why : "dlopen failed"));
    }
    init_ = VANTOR_LOOK_UP(record_.handle, vpcDLLInit);
    // The second name is only a fallback, so a module that exports both is not initialised twice;
    // exit follows the same rule.
    if (!init_) init_ = VANTOR_LOOK_UP(record_.handle, InitModule);
    exit_ = VANTOR_LOOK_UP(record_.handle, vpcDLLExit);
    if (!exit_) exit_ = VANTOR_LOOK_UP(record_.handle, ExitModule);
    openViewport_ = VANTOR_LOOK_UP(record_.handle, vpcOpenRenderViewport);
    closeViewport_ = VANTOR_LOOK_UP(record_.handle, vpcCloseRenderViewport);
    focusChanged_ = VANTOR_LOOK_UP(record_.handle, vpcFocusChanged);
    preStep_ = VANTOR_LOOK_UP(record_.handle, vpcPreStep);
    timestep_ = VANTOR_LOOK_UP(record_.handle, vpcTimestep);
    version_ = VANTOR_LOOK_UP(record_.handle, GetModuleVersion);
}

LoadedModule::~LoadedModule() {
    if (record_.handle) dlclose(record_.handle);
}

bool LoadedModule::hasCallback(const std::string& exportedName) const {
    return dlsym(record_.handle, exportedName.c_str()) != nullptr;
}

void LoadedModule::init() {
    if (init_) init_(instance());
}
void LoadedModule::exit() {
    if (exit_) exit_(instance());
}
// There is no window: modules get a null window handle with the viewport size.
void LoadedModule::openViewport(unsigned width, unsigned height) {
    if (openViewport_) openViewport_(nullptr, width, height, false);
}
void LoadedModule::closeViewport() {
    if (closeViewport_) closeViewport_();
}
void LoadedModule::focusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus) {
    if (focusChanged_) focusChanged_(newFocus, oldFocus);
}
void LoadedModule::preStep(double simt, double dt, double mjd) {
    if (preStep_) preStep_(simt, dt, mjd);
}
void LoadedModule::timestep(double simt, double dt, double mjd) {
    if (timestep_) timestep_(simt, dt, mjd);
}

// If one module fails to load, the exception leaves the constructor and the vector closes those
// already opened.
ModuleSet::ModuleSet(const std::vector<std::string>& names, const std::filesystem::path& dir) {
    for (const auto& name : names) modules_.push_back(std::make_unique<LoadedModule>(name, dir));
}

ModuleSet::~ModuleSet() { unloadAll(); }

void ModuleSet::initAll() {
    for (auto& m : modules_) m->init();
}
void ModuleSet::exitAll() {
    std::for_each(modules_.rbegin(), modules_.rend(), [](auto& m) { m->exit(); });
}
void ModuleSet::openViewport(unsigned width, unsigned height) {
    for (auto& m : modules_) m->openViewport(width, height);
}
void ModuleSet::closeViewport() {
    for (auto& m : modules_) m->closeViewport();
}
void ModuleSet::focusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus) {
    for (auto& m : modules_) m->focusChanged(newFocus, oldFocus);
}
void ModuleSet::preStep(double simt, double dt, double mjd) {
    for (auto& m : modules_) m->preStep(simt, dt, mjd);
}
void ModuleSet::timestep(double simt, double dt, double mjd) {
    for (auto& m : modules_) m->timestep(simt, dt, mjd);
}
// Popped from the back because a vector does not promise to destroy its elements in reverse. The
// set is empty afterwards, so a second call, as from the destructor, does nothing.
void ModuleSet::unloadAll() {
    while (!modules_.empty()) modules_.pop_back();
}

}  // namespace vantor::scenario
