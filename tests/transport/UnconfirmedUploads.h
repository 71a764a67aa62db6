#pragma once

#include "RunComputer.h"

#include <QString>

#include <functional>

// The story of uploads a server answers as done without storing them, with deletions travelling both ways:
// A has a file B holds already, changes it and adds a new one while lie(true). A's run fails, naming both
// uploads (each failure holds `named`); runs on both computers while the server still lies delete nothing;
// after lie(false) A's next run sends both and B gets them.
void unconfirmedUploadsCostNoFile(RunComputer& a,
                                  RunComputer& b,
                                  const std::function<void(bool)>& lie,
                                  const QString& named);
