#!/usr/bin/python3
"""An independent Modbus slave for cross-checking the master: pymodbus serving two nodes.

    pymodbus_slave.py tcp 0              Modbus TCP on 127.0.0.1; port 0 picks a free one
    pymodbus_slave.py rtu-over-tcp 0     RTU frames over TCP on 127.0.0.1
    pymodbus_slave.py rtu /path/to/tty   Modbus RTU on a serial device (one end of a pty pair)

The first line of output is "READY <port or path>". Node 1 holds register r = r % 1000 + 1 and
node 17 holds r = 17000 + r % 1000 for registers 0..2999; writes change them.
"""
import asyncio
import signal
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer

REGISTERS = 3000


def node(values):
    return ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, values), zero_mode=True)


def context():
    return ModbusServerContext(
        slaves={
            1: node([r % 1000 + 1 for r in range(REGISTERS)]),
            17: node([17000 + r % 1000 for r in range(REGISTERS)]),
        },
        single=False,
    )


async def main():
    mode, where = sys.argv[1], sys.argv[2]
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)

    if mode in ("tcp", "rtu-over-tcp"):
        framer = ModbusSocketFramer if mode == "tcp" else ModbusRtuFramer
        server = ModbusTcpServer(context(), framer=framer, address=("127.0.0.1", int(where)),
                                 allow_reuse_address=True)
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
        print(f"READY {port}", flush=True)
        await stop.wait()
        await server.shutdown()
        task.cancel()
    elif mode == "rtu":
        server = ModbusSerialServer(context(), framer=ModbusRtuFramer, port=where, baudrate=115200,
                                    timeout=0.005)
        await server.start()
        print(f"READY {where}", flush=True)
        await stop.wait()
        await server.shutdown()
    else:
        sys.exit(f"unknown mode {mode}")


asyncio.run(main())
