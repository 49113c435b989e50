#pragma once
// The one way every benchmark judges its goals: each goal on one line of the same shape (the
// figure, the peer's figure from the same run, their ratio, the goal, met or NOT MET), a FAILED
// line for a side that did not do its work, and an exit code that no miss leaves at 0.

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace kk::bench {

// A figure that was not measured (nothing heard, no run succeeded): never meets a goal.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// What a figure is set beside: a floor or a peer measured in the same run.
struct Peer
{
    std::string name;
    double figure = none;  // none when the peer gave no figure
};

class Judge
{
public:
    // A goal on the ratio of our figure to the peer's: ours / peer <= goalRatio. A missing figure,
    // or a peer of 0 beside a figure above 0, leaves the goal unproven: NOT MET.
    bool judge(const std::string &what, double ours, const Peer &peer, double goalRatio, const char *unit)
    {
        const double ratio = ratioOf(ours, peer.figure);
        const bool met = known(ratio) && ratio <= goalRatio;
        print("GOAL", what, ours, unit, &peer, ratio, "<= " + number(goalRatio) + " x", met ? "met" : "NOT MET");
        count(met);
        return met;
    }

    // A goal on the figure itself (figure <= goal); the peer, when there is one, stands beside it
    // with the ratio, for reading only. A missing figure is NOT MET.
    bool judgeAtMost(const std::string &what, double figure, double goal, const char *unit,
                     const std::optional<Peer> &peer = std::nullopt)
    {
        const bool met = known(figure) && figure <= goal;
        print("GOAL", what, figure, unit, peer ? &*peer : nullptr, peer ? ratioOf(figure, peer->figure) : none,
              "<= " + number(goal) + ' ' + unit, met ? "met" : "NOT MET");
        count(met);
        return met;
    }

    // A figure that has no goal of its own, in the same shape; never counted.
    void show(const std::string &what, double figure, const char *unit, const std::optional<Peer> &peer = std::nullopt)
    {
        print("FIGURE", what, figure, unit, peer ? &*peer : nullptr, peer ? ratioOf(figure, peer->figure) : none, "none",
              "no goal");
    }

    // A goal this machine cannot measure: said, and counted as missed, since nothing shows it met.
    void notMeasured(const std::string &what, const std::string &goal, const std::string &why)
    {
        std::printf("GOAL   %s: figure none (not measured here: %s)  peer none  ratio none  goal %s  NOT MET\n",
                    what.c_str(), why.c_str(), goal.c_str());
        std::fflush(stdout);
        count(false);
    }

    // A side that did not do its work (a bell not heard, music not played, a request refused).
    void failed(const std::string &what)
    {
        std::printf("FAILED %s\n", what.c_str());
        std::fflush(stdout);
        ++m_failed;
    }

    int goals() const { return m_met + m_missed; }
    int missed() const { return m_missed; }
    int failures() const { return m_failed; }
    int exitCode() const { return m_missed || m_failed ? 1 : 0; }

    // The closing line, then the exit code to return from main.
    int finish() const
    {
        std::printf("summary: %d goals, %d met, %d NOT MET; %d FAILED; exit %d\n", goals(), m_met, m_missed, m_failed,
                    exitCode());
        std::fflush(stdout);
        return exitCode();
    }

private:
    static bool known(double v) { return std::isfinite(v); }

    static double ratioOf(double ours, double peer)
    {
        if (!known(ours) || !known(peer))
            return none;
        if (peer == 0)
            return ours == 0 ? 1.0 : none;  // both 0: equal
        return ours / peer;
    }

    static std::string number(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }

    static std::string figureText(double v, const char *unit)
    {
        if (!known(v))
            return "none";
        char text[48];
        // Three decimals below 10, so that a figure just over a small goal never prints as the goal.
        std::snprintf(text, sizeof text, std::fabs(v) < 10 ? "%.3f %s" : "%.2f %s", v, unit);
        return text;
    }

    static void print(const char *tag, const std::string &what, double figure, const char *unit, const Peer *peer,
                      double ratio, const std::string &goal, const char *verdict)
    {
        const std::string peerText = peer ? peer->name + ' ' + figureText(peer->figure, unit) : "none";
        char ratioText[48] = "none";
        if (known(ratio))
            std::snprintf(ratioText, sizeof ratioText, "%.2f x", ratio);
        std::printf("%-6s %s: figure %s  peer %s  ratio %s  goal %s  %s\n", tag, what.c_str(),
                    figureText(figure, unit).c_str(), peerText.c_str(), ratioText, goal.c_str(), verdict);
        std::fflush(stdout);
    }

    void count(bool met) { ++(met ? m_met : m_missed); }

    int m_met = 0;
    int m_missed = 0;
    int m_failed = 0;
};

} // namespace kk::bench
