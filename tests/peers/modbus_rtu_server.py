#!/usr/bin/python3
"""A Modbus server speaking RTU frames over TCP, playing a relay module in the transport tests.

Listens on 127.0.0.1 (the port given as the first argument, 0 for any free one), prints
"PORT <n>" once it accepts connections, then one line per request it decoded and executed:
"WRITE fc=<function> address=<coil address> unit=<slave id>", and one line per response it
sent: "RESPONSE fc=<function code of the response>". A frame whose CRC does not check is dropped
by the framer and prints nothing. Runs until killed or until its standard input closes.
"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusTcpServer


class RecordingSlave(ModbusSlaveContext):
    def setValues(self, fc_as_hex, address, values):  # noqa: N802 (pymodbus naming)
        print(f"WRITE fc={fc_as_hex} address={address}", flush=True)
        super().setValues(fc_as_hex, address, values)


def record_response(response):
    print(f"RESPONSE fc={response.function_code} unit={response.unit_id}", flush=True)
    return response, False


async def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    coils = ModbusSequentialDataBlock(0, [0] * 2048)
    slave = RecordingSlave(co=coils, di=coils, hr=coils, ir=coils, zero_mode=True)
    context = ModbusServerContext(slaves={1: slave}, single=False)
    server = ModbusTcpServer(context, framer=ModbusRtuFramer, address=("127.0.0.1", port),
                             allow_reuse_address=True, response_manipulator=record_response)
    task = asyncio.ensure_future(server.serve_forever())
    await server.serving
    print(f"PORT {server.server.sockets[0].getsockname()[1]}", flush=True)
    # End with the test: when the parent goes away, standard input reaches its end.
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    await server.shutdown()
    task.cancel()


if __name__ == "__main__":
    asyncio.run(main())
