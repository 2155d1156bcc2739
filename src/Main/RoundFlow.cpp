// The round's flow through the frames.
#include "RoundFlow.h"

#include "BestTimesFile.h"
#include "Enemy.h"
#include "Input.h"
#include "Scene.h"
#include "SceneObjects.h"

namespace {

// The targets of the round just made, at the difficulty's pace (the standard round's are as made).
void paceTargets(float factor)
{
    if (factor == 1.0f) return;
    // The factor multiplies the speed a target has now, so this may run only once for each fresh
    // set of targets: at 1.5 a target made with speed 4 moves at 6, and a second pass would make
    // it 9.
    for (Enemy& target : builtScene().targets) target.setSpeed(target.getSpeed() * factor);
}

}  // namespace

RoundFlow::RoundFlow(RoundControl& round, FrontEnd& frontEnd) : round_(round), frontEnd_(frontEnd)
{
    paceTargets(frontEnd_.targetSpeedFactor());
}

void RoundFlow::startRequestedRound()
{
    if (!round_.takeRestartRequest()) return;
    restartRound();
    startRoundInput(inputState());
    round_.startRound();
    frontEnd_.roundStarted();
    // restartRound has made the targets again with their standard speeds, so the pace has to
    // follow it.
    paceTargets(frontEnd_.targetSpeedFactor());
    notices_.clearedMs.reset();
    notices_.bestMs.reset();
    notices_.place.reset();
    hitCue_.clear();
}

void RoundFlow::afterUpdate()
{
    if (!frontEnd_.active() || !round_.takeClear(roundStateOf(playerHit(), allEnemiesInactive()))) return;
    const ClearedRound cleared = frontEnd_.addClearedRound(round_.roundMs(), localDate()).value_or(ClearedRound{});
    notices_.clearedMs = round_.roundMs();
    // Tenths of a second become milliseconds: 123 tenths are 12300 ms.
    if (cleared.bestTenths) notices_.bestMs = *cleared.bestTenths * 100;
    notices_.place = cleared.place;
}
