// What the benchmarks share: the viewer drawing into memory, quiet about
// what fonts lack, on the shared tree unless the environment names one.
#ifndef PEMU_TESTS_DVI_BENCH_ENV_H
#define PEMU_TESTS_DVI_BENCH_ENV_H

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/offscreen.h"
#include "services/special.h"

// Returns the shared directory.
inline std::string bench_start(const char *argv0) {
    install_special_handlers();
    const char *shared = std::getenv("PEMU_SHARED");
    std::string base = shared ? shared : PEMU_SHARED_DEFAULT;
    if (std::getenv("TEXMFCNF") == nullptr) {
        setenv("TEXMFCNF", (base + "/texmf/web2c").c_str(), 1);
        setenv("TEXMF", (base + "/texmf").c_str(), 1);
    }
#ifdef PEMU_CONFIG_DEFAULT
    // The delivered pemu.cfg: fonts the maps name come from their outlines.
    setenv("PEMUINPUTS", PEMU_CONFIG_DEFAULT, 0);
#endif
    globals.program_name = "pemu";
    offscreen_init(argv0);
    resource.hush_chars = True;
    resource.hush_chk = True;
    resource.hush_stdout = True;
    return base;
}

// The documents named on the command line, else the shared ones there are.
inline std::vector<std::string> bench_documents(const std::string &base, int argc, char **argv) {
    std::vector<std::string> docs(argv + 1, argv + argc);
    if (docs.empty())
        for (const char *name : {"tutorial.dvi", "refcard.dvi", "manual-en.dvi"})
            if (access((base + "/dvi/" + name).c_str(), R_OK) == 0)
                docs.push_back(base + "/dvi/" + name);
    return docs;
}

#endif
