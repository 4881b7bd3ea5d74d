// IPanoscapeSceneHost.cpp — what a Panoscape scene asks of the window that owns it (the notifier's meta object).
#include "space/IPanoscapeSceneHost.h"
