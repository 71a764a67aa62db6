#pragma once

// The general helper module, split by topic; include this or the topic's own header.
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulIni.h"
#include "base/StdModulLog.h"
#include "base/StdModulShell.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdModulZip.h"
