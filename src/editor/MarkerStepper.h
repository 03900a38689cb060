#pragma once
#include <QList>

// The blue markers under the editor's thumbnails: where they stand after each tick of the marker timer.
// They step over all N thumbnail places, used or not; `flags` says which frames are used.
class MarkerStepper {
public:
    enum class Order { Forward, Reverse, ForwardAndBack };
    static constexpr int kMarkers = 20;

    // Hides every marker and starts the pass of `order` over `frameCount` places.
    void start(Order order, int frameCount);
    void tick(const QList<bool> &flags);

    Order order() const { return m_order; }
    int position() const { return m_n; }
    bool forwardPass() const { return m_abYes; }
    const QList<bool> &lit() const { return m_lit; }
    void hideAll();

private:
    bool used(const QList<bool> &flags, int k) const { return k >= 0 && k < flags.size() && flags.at(k); }
    void show(int k);

    Order m_order = Order::Forward;
    int m_count = 0;
    int m_n = 0;
    bool m_abYes = true;
    QList<bool> m_lit = QList<bool>(kMarkers, false);
};
