// The round's flow through the frames.
#include "RoundFlow.h"

#include "Enemy.h"
#include "Input.h"
#include "PlayerFolders.h"
#include "Scene.h"

RoundFlow::RoundFlow(RoundControl& round, const RunOptions& run) : round_(round)
{
    if (keepsBestTimes(run)) bestTimes_.emplace(playerDataDirectory() / bestTimesFileName);
}

void RoundFlow::startRequestedRound()
{
    if (!round_.takeRestartRequest()) return;
    restartRound();
    startRoundInput(inputState());
    round_.startRound();
    notices_.clearedMs.reset();
    notices_.bestMs.reset();
    notices_.place.reset();
    hitCue_.clear();
}

void RoundFlow::afterUpdate()
{
    if (!bestTimes_ || !round_.takeClear(roundStateOf(playerHit(), allEnemiesInactive()))) return;
    const ClearedRound cleared = bestTimes_->addClearedRound(round_.roundMs(), localDate());
    notices_.clearedMs = round_.roundMs();
    if (cleared.bestTenths) notices_.bestMs = *cleared.bestTenths * 100;
    notices_.place = cleared.place;
}
