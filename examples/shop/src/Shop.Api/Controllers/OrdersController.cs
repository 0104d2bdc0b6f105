using Microsoft.AspNetCore.Mvc;
using Shop.Domain;

namespace Shop.Api.Controllers
{
    [ApiController]
    [Route("api/[controller]")]
    public class OrdersController : ControllerBase
    {
        private readonly IOrderRepository _orders;
        private readonly ILogger<OrdersController> _logger;

        public OrdersController(IOrderRepository orders, ILogger<OrdersController> logger)
        {
            _orders = orders;
            _logger = logger;
        }

        [HttpGet("{id:guid}")]
        public async Task<ActionResult<Order>> Get(Guid id, CancellationToken cancellationToken)
        {
            var order = await _orders.FindAsync(id, cancellationToken);
            return order is null ? NotFound() : Ok(order);
        }

        [HttpGet("customer/{customerId}")]
        public async Task<IReadOnlyList<Order>> ForCustomer(string customerId, CancellationToken cancellationToken) =>
            await _orders.ForCustomerAsync(customerId, cancellationToken);

        [HttpPost]
        public async Task<IActionResult> Create([FromBody] CreateOrderRequest request, CancellationToken cancellationToken)
        {
            if (!ModelState.IsValid)
            {
                return ValidationProblem(ModelState);
            }

            var order = new Order(Guid.NewGuid(), request.CustomerId);
            foreach (var line in request.Lines)
            {
                order.AddLine(line.Sku, line.Quantity, new Money(line.UnitPrice, request.Currency));
            }

            await _orders.SaveAsync(order, cancellationToken);
            _logger.LogInformation("Created order {OrderId} for {CustomerId}", order.Id, order.CustomerId);
            return CreatedAtAction(nameof(Get), new { id = order.Id }, order);
        }

        [HttpPost("{id:guid}/cancel")]
        public async Task<IActionResult> Cancel(Guid id, [FromQuery] string reason, CancellationToken cancellationToken)
        {
            var order = await _orders.FindAsync(id, cancellationToken);
            if (order is null)
            {
                return NotFound();
            }

            try
            {
                order.Cancel(reason);
            }
            catch (InvalidOperationException ex)
            {
                return Conflict(ex.Message);
            }

            await _orders.SaveAsync(order, cancellationToken);
            return NoContent();
        }
    }

    public record CreateOrderRequest(string CustomerId, string Currency, IReadOnlyList<CreateOrderLine> Lines);

    public record CreateOrderLine(string Sku, int Quantity, decimal UnitPrice);
}
