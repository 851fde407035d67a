// Opening addresses in a web browser: a list of browser commands is tried
// in a child process, so that the viewer never waits for a browser.
#ifndef PEMU_SERVICES_BROWSER_H
#define PEMU_SERVICES_BROWSER_H

#include <string>
#include <vector>

// Opens the address in a browser; returns at once.
void launch_browser(const char *address);

// The argument vector of one browser command: words and quoted words, each
// "%s" replaced by the address, which is appended when no word held a "%".
std::vector<std::string> browser_arguments(const std::string &command, const char *address);

// In the launcher child: runs one alternative; true when it handed the
// address on (exit code 0) or is still running after 15 seconds.
bool try_browser_command(const std::string &command, const char *address);
bool run_browser_process(const std::vector<std::string> &argv);

#endif
