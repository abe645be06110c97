// How a model file or the run's parameters for it are refused: one line that
// names the file and what is wrong with it, "Cannot smooth "<file>": <problem>".
#ifndef VELMORA_MODEL_REFUSAL_H
#define VELMORA_MODEL_REFUSAL_H

#include <string>

// \throw RunError with the refusal line
[[noreturn]] void RefuseModel(const std::string& fileName, const std::string& problem);

#endif
