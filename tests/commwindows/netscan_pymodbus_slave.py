#!/usr/bin/python3
"""A pymodbus slave for the network-scan cross-check: Modbus TCP on 127.0.0.1 (a free port),
serving the given node addresses, each with the same holding registers.

    netscan_pymodbus_slave.py 3,12 2000=401 1032=361

The first line of output is "READY <port>". Registers not named hold 0; nodes not named do
not exist (pymodbus then answers as a gateway whose target does not respond).
"""
import asyncio
import signal
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusTcpServer

REGISTERS = 3000


def node(registers):
    values = [0] * REGISTERS
    for address, value in registers.items():
        values[address] = value
    return ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, values), zero_mode=True)


async def main():
    nodes = [int(n) for n in sys.argv[1].split(",")]
    registers = {int(a): int(v) for a, v in (item.split("=") for item in sys.argv[2:])}
    context = ModbusServerContext(slaves={n: node(registers) for n in nodes}, single=False)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    server = ModbusTcpServer(context, framer=ModbusSocketFramer, address=("127.0.0.1", 0),
                             allow_reuse_address=True)
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print(f"READY {server.server.sockets[0].getsockname()[1]}", flush=True)
    await stop.wait()
    await server.shutdown()
    task.cancel()


asyncio.run(main())
