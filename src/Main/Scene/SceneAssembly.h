// Scene assembly: every pipeline, texture, mesh, light, camera, body, the player, the weapon and the targets.
#pragma once

#include "GameSettings.h"
#include "Scene.h"
#include "SceneObjects.h"
#include "Startup.h"

// The radius of the player's sphere, drawn and simulated.
inline constexpr float playerSphereRadius = 0.5f;

// Fills an empty scene in its fixed order, baking the room's lightmap on the way; returns once every upload
// and the bake have finished on the GPU. Needs the framework initialised by startUp. The handgun comes from
// context.pistolObjPath; only its first three meshes are uploaded and drawn. When times is given, each
// phase's wall-clock milliseconds are added to it.
void assembleScene(Scene& scene, const GameContext& context, const GameSettings& settings,
                   StartupPhaseTimes* times = nullptr);

// The round's objects, made by the assembly and again for every new round: the three cameras (from the scene's
// roundSettings), the player with its body, the bullet and the weapon, the arena's bodies and the ten targets,
// whose directions start the random sequence anew. The two spheres are the bodies' shapes.
void createRoundObjects(Scene& scene, const GeometryData& playerSphere, const GeometryData& bulletSphere);

// The cameras' turning for the look sensitivity and inverted look given, at once and for every round after.
void setSceneLook(Scene& scene, float lookSensitivity, bool invertLook);

// A new round's objects in place of the old ones: everything createRoundObjects makes, made again, and the
// player's states as new. The caller has taken the bodies out of the physics world first.
void renewRoundObjects(Scene& scene);
