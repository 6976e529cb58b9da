#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A part of the program that lives in a shared object of its own and is loaded on first use,
// so that a run that never needs it never maps the libraries under it (the dynamic loader's
// work on them is most of a launch's processor time).
//
// A module `name` is the file `<name>.so` in the program's module folder: `lib/<folder>/`
// beside the program in a build tree, `../lib/<folder>/` from an installed `bin/`, where
// <folder> is the application's configuration folder name (PlatformContext::Options). It
// uses the program's own code, which the program exports to it, and links only the outside
// libraries it adds. Its one entry point, `extern "C" void loadable_module_<name>_init()`,
// runs once after loading and installs what the module provides (a maker, a backend) where
// the program asks for it. A module stays loaded for the life of the process.
class LoadableModule {
public:
    // Loads and initialises the module once per process (later calls return at once).
    // Throws std::runtime_error naming the file and the loader's reason when it is missing
    // or cannot be loaded; the next call tries again.
    static void load(const std::string& name);
    static bool isLoaded(const std::string& name);

    // The folders looked in, in order, for the installed PlatformContext's application.
    static std::vector<std::filesystem::path> searchFolders();
};
