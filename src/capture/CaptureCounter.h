#pragma once

// Counts the shots of one capture, bursts and single shots alike: each shot grabs a frame until 20 are
// held; the shot after that hands the frames on instead.
class CaptureCounter {
public:
    static constexpr int kMaxFrames = 20;
    enum class Shot { Grab, HandOn };

    // One burst tick or single shot.
    Shot shoot();
    void reset() { m_shots = 0; }

    // Shots since the last reset, the one that handed the frames on included.
    int shots() const { return m_shots; }
    // The number the counter shows: frames that can still be grabbed.
    int framesLeft() const { return m_shots >= kMaxFrames ? 0 : kMaxFrames - m_shots; }
    // A GIF needs two frames: a running burst can be stopped once it held two before its latest tick.
    bool burstCanStop() const { return m_shots > 2; }
    // In single-shot mode, Next shows once two frames are held.
    bool nextShows() const { return m_shots >= 2; }

private:
    int m_shots = 0;
};
