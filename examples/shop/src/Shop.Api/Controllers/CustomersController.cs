using Microsoft.AspNetCore.Mvc;
using Shop.Domain;

namespace Shop.Api.Controllers
{
    [ApiController]
    [Route("api/[controller]")]
    public class CustomersController : ControllerBase
    {
        private readonly Repository<Customer> _customers;

        public CustomersController(Repository<Customer> customers)
        {
            _customers = customers;
        }

        [HttpGet("{id:guid}")]
        public async Task<ActionResult<Customer>> Get(Guid id, CancellationToken cancellationToken)
        {
            var customer = await _customers.FindAsync(id, cancellationToken);
            return customer is null ? NotFound() : Ok(customer);
        }

        [HttpPut("{id:guid}/address")]
        public async Task<IActionResult> MoveTo(Guid id, [FromBody] Customer.Address address, CancellationToken cancellationToken)
        {
            var customer = await _customers.FindAsync(id, cancellationToken);
            if (customer is null)
            {
                return NotFound();
            }

            customer.MoveTo(address);
            await _customers.SaveAsync(customer, cancellationToken);
            return NoContent();
        }
    }
}
