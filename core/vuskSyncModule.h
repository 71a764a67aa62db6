#pragma once

// The synchronisation core's helper module, split by topic; include this or the topic's own header.
#include "core/vuskSyncModuleAsk.h"
#include "core/vuskSyncModuleCompare.h"
#include "core/vuskSyncModuleDecision.h"
#include "core/vuskSyncModuleFlags.h"
#include "core/vuskSyncModuleHeader.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleLog.h"
#include "core/vuskSyncModuleNames.h"
#include "core/vuskSyncModulePrint.h"
#include "core/vuskSyncModulePrompts.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSyncModuleUtil.h"
