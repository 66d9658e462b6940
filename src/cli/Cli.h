#pragma once

namespace Kiv::Application::Cli {

// The batch front end velmaris-sim: parses, runs, writes its files and the JSON result, and
// returns the exit status (0 done, 1 run failed, 2 bad input, 128 + signal when interrupted).
int Main(int argc, char** argv);

} // namespace Kiv::Application::Cli
