// Scene assembly: every pipeline, texture, mesh, light, camera, body, the player, the weapon and the targets.
#pragma once

#include "GameSettings.h"
#include "Scene.h"
#include "SceneObjects.h"
#include "Startup.h"

// Fills an empty scene in its fixed order, baking the room's lightmap on the way; returns once every upload
// and the bake have finished on the GPU. Needs the framework initialised by startUp. The handgun comes from
// context.pistolObjPath; only its first three meshes are uploaded and drawn. When times is given, each
// phase's wall-clock milliseconds are added to it.
void assembleScene(Scene& scene, const GameContext& context, const GameSettings& settings,
                   StartupPhaseTimes* times = nullptr);
