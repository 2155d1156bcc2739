// The round's flow through the frames: a new round started at one point of the frame when asked for (at the
// difficulty's pace), the hit cue run by the frames that run the game, and a player's cleared round entered in the
// best times of its difficulty, with the notices that tell of it.
#pragma once

#include "FrontEnd.h"
#include "HitCue.h"
#include "OverlayNotices.h"
#include "RoundControl.h"

class RoundFlow {
public:
    // The first round, made with the scene, at the difficulty's pace. Only a player's own rounds count for the best
    // times (the front end keeps them): a harness's run never reads or writes them.
    RoundFlow(RoundControl& round, FrontEnd& frontEnd);

    // After the frame's events, before its clock ticks: a new round when one was asked for. Taken at this one
    // point of the frame, so that a replay restarts where the session did. A paused game ignores the restart key
    // (one pressed before the pause still counts).
    void startRequestedRound();
    // After the frame's update: the first frame that sees the round cleared enters it in the best times.
    void afterUpdate();

    RoundControl& round() { return round_; }
    HitCue& hitCue() { return hitCue_; }
    // The cleared round's notices; the screenshot's line is the caller's.
    OverlayNotices& notices() { return notices_; }

private:
    RoundControl& round_;
    FrontEnd& frontEnd_;
    HitCue hitCue_;
    OverlayNotices notices_;
};
