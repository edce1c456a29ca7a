#pragma once

#include <functional>

// Runs Quit on the event loop when the process is asked to terminate from outside (SIGINT from
// Ctrl+C in a terminal, SIGTERM from a script), so that the program ends as its own exit command
// would, every object freed and every thread joined. Call once, after the application object
// exists. Does nothing where the system has no such signals.
void QuitOnTerminationSignals(std::function<void()> Quit);
