#pragma once

#include <string>

namespace oskaren::platform {

// A pseudo-terminal pair: the master end is the "gateway side", the slave path is a serial
// device the link can open like any other. The virtual gateway and the tests use it.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pair with a raw slave, so that nothing is echoed or translated before a
    // client configures the line. On failure IsOpen() is false and error says why.
    static PseudoTerminal Open(std::string* error = nullptr);

    bool IsOpen() const { return m_master >= 0; }
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }
    // Closes the master: the slave side then sees a vanished device.
    void CloseMaster();

private:
    int m_master = -1;
    // Held open so that the master never sees a hang-up while no client has the slave open.
    int m_slaveKeeper = -1;
    std::string m_slavePath;
};

}  // namespace oskaren::platform
