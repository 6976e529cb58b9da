#pragma once

// The two factors of the tilt filter, new = sample × gain + keep × old, for one sample
// interval. At 0.05 s they are exactly 0.25 and 0.75, the 20 Hz filter's own numbers; at any
// other interval they keep its time constant: after t seconds of a constant vector the
// filtered one has covered 1 − 0.75^(t / 0.05) of the way, whatever the rate, so the tilt
// feels the same and only the delay between samples changes.
class TiltFilterFactors {
public:
    static TiltFilterFactors forInterval(double seconds);

    float gain() const { return gain_; }
    float keep() const { return keep_; }

    static constexpr double kReferenceInterval = 0.05;
    static constexpr double kReferenceKeep = 0.75;

private:
    TiltFilterFactors(float gain, float keep) : gain_(gain), keep_(keep) {}

    float gain_;
    float keep_;
};
