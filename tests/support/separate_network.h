#pragma once

#include <QString>
#include <QStringList>

// A network namespace of its own, joined to the tests' by a veth pair: what runs in it is
// reached over a real link, with the kernel's TCP on both ends. Cut drops every packet that
// arrives in it (an nft rule), as a pulled cable or a dead VPN does: nothing is refused, nothing
// is answered. Made with `ip netns` and removed with this object.
class SeparateNetwork {
  public:
    // Throws std::runtime_error, with the system's words, where namespaces are not permitted.
    SeparateNetwork();
    ~SeparateNetwork();
    SeparateNetwork(const SeparateNetwork &) = delete;
    SeparateNetwork &operator=(const SeparateNetwork &) = delete;

    const QString &Name() const { return name_; }
    // The namespace's own address on the link.
    const QString &InsideAddress() const { return inside_; }
    // A command run inside the namespace: `ip netns exec` before it.
    QStringList Inside(const QStringList &command) const;

    void Cut();
    void Mend();

  private:
    void Remove();

    QString name_, outside_veth_, inside_, outside_;
    bool made_ = false, linked_ = false;
};
