// ZebChannelRow.cpp — the row interface of channel cards (its meta-object lives here).
#include "windows/frame/ZebChannelRow.h"
