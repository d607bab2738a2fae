#pragma once

struct AppSceneContext;

// The three small reward screens (daily, watch, share), their home entries and
// their script commands.
void buildRewardScreens(AppSceneContext& context);
